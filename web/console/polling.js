import { sayFailure, unsayFailure } from '/identity.js';

/** Reads now and again after every pause, never two at once. A failure stays in the status line until it is over. */
export async function poll(read, pause) {
  let problem = null;
  for (;;) {
    try {
      await read();
      unsayFailure(problem);
      problem = null;
    } catch (error) {
      problem = error;
      sayFailure(error);
    }
    await new Promise((resolve) => setTimeout(resolve, pause));
  }
}
