/** The first `length` UTF-16 units of a text. Half of a surrogate pair is dropped: no server would read it as JSON. */
export const cut = (text, length) => text.slice(0, length).replace(/[\uD800-\uDBFF]$/, '');
