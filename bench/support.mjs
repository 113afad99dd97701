/** Runs `work` with a stand-in for a test's context, so that the tests' helpers clean up after it. */
export async function within(work) {
  const cleanUps = [];
  try {
    return await work({ after: (cleanUp) => cleanUps.unshift(cleanUp) });
  } finally {
    for (const cleanUp of cleanUps) await cleanUp();
  }
}

export const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

const amount = (value, unit) => `${value.toLocaleString('en', { maximumSignificantDigits: 4 })}${unit}`;

/** One line of the table: our figure against the peer's, with the bound `atMost` or `atLeast` on their ratio. */
export function comparison(measure, unit, ours, [peer, theirs], { atMost, atLeast }) {
  const ratio = ours / theirs;
  const [target, met] = atMost ? [`at most ${atMost}`, ratio <= atMost] : [`at least ${atLeast}`, ratio >= atLeast];
  return [measure, amount(ours, unit), `${peer} ${amount(theirs, unit)}`, ratio.toFixed(3), target, met ? 'yes' : 'NO'];
}

/** One line of the table for a figure that has no peer. */
export const bound = (measure, figure, target, met) => [measure, figure, '', '', target, met ? 'yes' : 'NO'];
