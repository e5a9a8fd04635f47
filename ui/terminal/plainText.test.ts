import { describe, expect, it } from "vitest";
import { toPlainText, toSearchText } from "./plainText";

const ESC = "\x1b";
const BEL = "\x07";
const ST = `${ESC}\\`;

describe("toPlainText", () => {
  it.each([
    ["colour sequences around text", `a${ESC}[31mred${ESC}[0m\r\nnext`, "ared\nnext"],
    ["private mode and cursor sequences", `${ESC}[?25l${ESC}[2J${ESC}[1;1Hok`, "ok"],
    ["lone ESC [ without a final byte keeps the bracket", `a${ESC}[`, "a["],
    ["OSC ended by BEL", `x${ESC}]0;title${BEL}y`, "xy"],
    ["OSC ended by ESC backslash", `x${ESC}]0;title${ST}y`, "xy"],
    ["OSC with ESC backslash runs to the chunk's last ESC backslash", `x${ESC}]8;;http://a${ST}link${ESC}]8;;${ST}y`, "xy"],
    ["OSC with a BEL ends at the first BEL, past any ESC backslash", `${ESC}]0;a${ST}mid${BEL}end${BEL}`, "end"],
    ["unterminated OSC loses only ESC ]", `x${ESC}]0;title`, "x0;title"],
    ["two-character escapes in @..Z and \\.._ are removed", `${ESC}Mup${ESC}_${ESC}=`, "up="],
    ["ESC followed by a digit keeps the digit", `${ESC}7saved${ESC}8`, "7saved8"],
    ["CR LF becomes LF, lone CR becomes LF", "a\r\nb\rc\r\r\n", "a\nb\nc\n\n"],
    ["TAB stays, other controls and non-ASCII go", "é\tñ\x00\x08€z", "\tz"],
    ["surrogate pairs are removed", "🙂ok", "ok"],
  ])("%s", (_name, chunk, expected) => {
    expect(toPlainText(chunk)).toBe(expected);
  });

  it("replaces every occurrence, not only the first", () => {
    const chunk = `${ESC}[1m1${ESC}[0m\r\n`.repeat(100);
    expect(toPlainText(chunk)).toBe("1\n".repeat(100));
  });
});

describe("toSearchText", () => {
  it.each([
    ["escapes go as in the log's text", `a${ESC}[31mred${ESC}[0m\r\nnext${ESC}]0;title${BEL}`, "ared\nnext"],
    ["non-ASCII text stays", "é ñ € 日本 🙂", "é ñ € 日本 🙂"],
    ["a letter and its combining mark become the composed letter", "cafe\u0301", "caf\u00e9"],
    ["controls and stray ESCs go, TAB stays", `a\x00\x08\t${ESC}b\x7f\x9bc`, "a\tbc"],
  ])("%s", (_name, chunk, expected) => {
    expect(toSearchText(chunk)).toBe(expected);
  });
});

describe("the log's text given to the search", () => {
  // A new search worker takes the lines the log made as they are, without converting them again.
  it.each([
    ["escapes and line ends", `a${ESC}[31mred${ESC}[0m\r\nb\rc${ESC}]0;t${BEL}${ESC}M`],
    ["what is left of broken sequences", `x${ESC}]0;title ${ESC}[ ${ESC}7`],
    ["tabs, controls and non-ASCII", "é\tñ\x00\x08€ cafe\u0301 🙂 z"],
  ])("is search text already: %s", (_name, chunk) => {
    const plain = toPlainText(chunk);
    expect(toSearchText(plain)).toBe(plain);
  });
});
