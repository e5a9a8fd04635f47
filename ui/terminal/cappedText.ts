// Text that keeps only its newest `cap` UTF-16 code units, for output held per session.
// Appends keep the chunks as they came and drop whole chunks that fall out of the window,
// so each append costs the chunk's size, not the cap: re-slicing one big string per event
// makes a busy hidden terminal copy the whole window every time.

export class CappedText {
  private chunks: string[] = [];
  /** Index of the oldest chunk still inside the window. */
  private head = 0;
  /** Total length of chunks[head..]; may exceed the cap by less than one chunk. */
  private stored = 0;

  constructor(private readonly cap: number) {}

  /** Length of the kept text, at most the cap. */
  get length(): number {
    return Math.min(this.stored, this.cap);
  }

  append(data: string): void {
    if (data === "") return;
    this.chunks.push(data);
    this.stored += data.length;
    while (this.stored - this.chunks[this.head].length >= this.cap) {
      this.stored -= this.chunks[this.head].length;
      this.head++;
    }
    // Forget dropped chunks now and then, not on every append.
    if (this.head >= 1024 && this.head * 2 >= this.chunks.length) {
      this.chunks = this.chunks.slice(this.head);
      this.head = 0;
    }
  }

  /** The kept text, which is emptied. The cut may split a sequence or a surrogate pair. */
  take(): string {
    const joined = this.chunks.length - this.head === 1 ? this.chunks[this.head] : this.chunks.slice(this.head).join("");
    this.chunks = [];
    this.head = 0;
    this.stored = 0;
    return joined.length > this.cap ? joined.slice(joined.length - this.cap) : joined;
  }
}
