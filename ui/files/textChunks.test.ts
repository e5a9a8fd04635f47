import hljs from "highlight.js";
import { describe, expect, it } from "vitest";
import { CHUNK_MAX_CHARS, markupLines, splitMarkup, splitText } from "./textChunks";

describe("splitText", () => {
  it.each([
    ["an empty text", "", 2, 100, [""]],
    ["a text shorter than a piece", "a\nb", 3, 100, ["a\nb"]],
    ["cuts after every second line", "a\nb\nc\nd\ne", 2, 100, ["a\nb\n", "c\nd\n", "e"]],
    ["ends on a line end with no empty piece", "a\nb\n", 2, 100, ["a\nb\n"]],
    ["cuts at the first line end past the character limit", "abcdef\ng\nhi\n", 100, 4, ["abcdef\n", "g\nhi\n"]],
    ["keeps a long line whole", "x".repeat(50), 2, 10, ["x".repeat(50)]],
  ])("%s", (_name, text, lines, chars, pieces) => {
    expect(splitText(text, lines, chars)).toEqual(pieces);
    expect(splitText(text, lines, chars).join("")).toBe(text);
  });

  it.each([
    ["cuts a line longer than the most at that bound", "x".repeat(10), ["xxxx", "xxxx", "xx"]],
    ["cuts a long line that follows short ones", "a\nxxxxxxx\nb", ["a\nxx", "xxxx", "x\nb"]],
    ["moves a cut inside a surrogate pair one on", "ab\u{1F600}cd", ["ab\u{1F600}", "cd"]],
    ["cuts no line whose characters fit, whatever its line end", "xxxx\r\nyyyy\nz", ["xxxx\r\n", "yyyy\n", "z"]],
    ["leaves the line end with the last part of a cut line", "xxxxxx\r\ny", ["xxxx", "xx\r\n", "y"]],
  ])("%s", (_name, text, pieces) => {
    expect(splitText(text, 100, 4, 4)).toEqual(pieces);
  });

  it("cuts a text without line ends into bounded pieces", () => {
    const text = "0123456789".repeat(200_000);
    const pieces = splitText(text);
    expect(pieces.length).toBeGreaterThan(100);
    expect(pieces.every((piece) => piece.length <= CHUNK_MAX_CHARS)).toBe(true);
    expect(pieces.join("")).toBe(text);
  });
});

/** What the browser would show for a piece of markup: its text with entities kept. */
const textOf = (markup: string) => markup.replace(/<[^>]+>/g, "");

function balanced(piece: string): boolean {
  let depth = 0;
  for (const tag of piece.match(/<span class="[^"]*">|<\/span>/g) ?? []) {
    depth += tag === "</span>" ? -1 : 1;
    if (depth < 0) return false;
  }
  return depth === 0;
}

describe("splitMarkup", () => {
  it("closes spans open at a cut and opens them again in the next piece", () => {
    const markup = 'a\n<span class="c">b\nc\n<span class="d">d\ne</span>\nf</span>\ng';
    expect(splitMarkup(markup, 2, 1000)).toEqual([
      'a\n<span class="c">b\n</span>',
      '<span class="c">c\n<span class="d">d\n</span></span>',
      '<span class="c"><span class="d">e</span>\nf</span>\n',
      "g",
    ]);
  });

  it.each([
    ["a TypeScript file with block comments and templates", "typescript",
      "/* multi\n line\n comment */\nconst s = `a\n${1 + 2}\nb`;\n".repeat(40)],
    ["markup-looking text", "xml", '<div class="x">\n  <img src=x onerror="alert(1)">\n</div>\n'.repeat(30)],
  ])("cuts %s into well-formed pieces with the same text", (_name, language, source) => {
    const markup = hljs.highlight(source, { language }).value;
    const pieces = splitMarkup(markup, 7, 200);
    expect(pieces.length).toBeGreaterThan(5);
    expect(pieces.every(balanced)).toBe(true);
    expect(pieces.map(textOf).join("")).toBe(textOf(markup));
  });

  it("cuts a long line inside its spans, each piece closing and reopening them", () => {
    expect(splitMarkup('<span class="s">aaaaaaaaaa</span>\nb', 100, 100, 4)).toEqual([
      '<span class="s">aaaa</span>',
      '<span class="s">aaaa</span>',
      '<span class="s">aa</span>\nb',
    ]);
  });

  it("cuts a minified line between character references and surrogate pairs only", () => {
    const source = 'var s="<a title=\'\u{1F600}\'>&amp;</a>";'.repeat(60);
    const markup = hljs.highlight(source, { language: "javascript" }).value;
    const pieces = splitMarkup(markup, 7, 200, 13);
    const reference = /&(?!(?:amp|lt|gt|quot|#x27);)/;
    const loneHalf = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?:^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/;
    expect(pieces.length).toBeGreaterThan(100);
    expect(pieces.every(balanced)).toBe(true);
    expect(pieces.map(textOf).filter((text) => reference.test(text) || loneHalf.test(text))).toEqual([]);
    expect(pieces.map(textOf).join("")).toBe(textOf(markup));
  });

  it("gives one piece for short or empty markup", () => {
    expect(splitMarkup('<span class="k">x</span>')).toEqual(['<span class="k">x</span>']);
    expect(splitMarkup("")).toEqual([""]);
  });
});

describe("markupLines", () => {
  it("cuts markup into lines, closing and reopening a token that spans lines", () => {
    expect(markupLines('<span class="hljs-comment">/* one\ntwo */</span> x\ny')).toEqual([
      '<span class="hljs-comment">/* one</span>',
      '<span class="hljs-comment">two */</span> x',
      "y",
    ]);
  });

  it("keeps empty lines, each as an empty string", () => {
    expect(markupLines('a\n\n<span class="k">b</span>')).toEqual(["a", "", '<span class="k">b</span>']);
  });
});
