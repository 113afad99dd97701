// Texts that all have one hash under the C++ standard library's `std::hash`, which takes no key: what a client would
// send to turn a table of its texts into one long list.
//
// That hash takes a text in blocks of 8 bytes, and after each block its state is (state ^ mix(block)) * multiplier.
// Two blocks whose mixes differ in the top bit only leave states that differ in the top bit only, since multiplying by
// an odd number keeps that bit where it is; a second such block then cancels it. So a pair of blocks (a, b) with
// mix(a) ^ mix(b) == 2^63 makes "aa" and "bb" interchangeable wherever they stand, and 14 places for one of them make
// 16,384 texts with one hash.

export const collidingTextSize = 272;

const mask = (1n << 64n) - 1n;
const multiplier = 0xc6a4a7935bd1e995n;
// Newton's steps: each doubles the bits that are right.
const inverse = [1, 2, 3, 4, 5].reduce((guess) => (guess * (2n - multiplier * guess)) & mask, multiplier);
const places = 14;
const lead = 'texts-of-one-hash-texts-of-one-hash-texts-of-one';

const decoder = new TextDecoder('utf-8', { fatal: true });
/** Valid UTF-8 of characters that a topic level may hold: no control character, and no '/', '+' or '#'. */
function isLevelText(bytes) {
  let text;
  try {
    text = decoder.decode(bytes);
  } catch {
    return false;
  }
  return ![...text].some((character) => {
    const point = character.codePointAt(0);
    return point < 0x20 || (point >= 0x7f && point <= 0x9f) || '/+#'.includes(character);
  });
}

/** A generator of numbers below `limit` that gives the same ones in every run. */
function numbers(seed) {
  let state = seed;
  return (limit) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return Math.floor(state / 65536) % limit;
  };
}

/** A block of level text made of random characters of one, two and three bytes. */
function randomBlock(random) {
  let bytes = Buffer.alloc(0);
  while (bytes.length < 8) {
    const size = 1 + random(3);
    const point = [0x20 + random(0x5f), 0xa0 + random(0x800 - 0xa0), 0x800 + random(0xd800 - 0x800)][size - 1];
    const character = Buffer.from(String.fromCodePoint(point));
    if (bytes.length + character.length <= 8 && isLevelText(character)) bytes = Buffer.concat([bytes, character]);
  }
  return bytes;
}

/**
 * Two blocks of level text whose mixes differ in the top bit only. The mix multiplies, then folds the top 17 bits onto
 * the bottom ones, then multiplies again, so the values times the multiplier must differ in bits 63 and 16.
 */
function swappableBlocks() {
  const difference = (1n << 63n) | (1n << 16n);
  const random = numbers(272);
  for (;;) {
    const one = randomBlock(random);
    const other = Buffer.alloc(8);
    other.writeBigUInt64LE((((one.readBigUInt64LE() * multiplier) & mask ^ difference) * inverse) & mask);
    if (isLevelText(other)) return [one, other];
  }
}

/** `count` distinct texts of `collidingTextSize` bytes, at most 16,384, each a topic and a filter of one level. */
export function collidingTexts(count) {
  const blocks = swappableBlocks().map((block) => Buffer.concat([block, block]));
  return Array.from({ length: count }, (_, number) => {
    const chosen = Array.from({ length: places }, (_, place) => blocks[(number >> place) & 1]);
    return Buffer.concat([Buffer.from(lead), ...chosen]).toString();
  });
}

/** As many distinct texts of the same size that share no hash, to compare with. */
export const controlTexts = (count) =>
  Array.from({ length: count }, (_, number) => `control-${number}-`.padEnd(collidingTextSize, 'c'));
