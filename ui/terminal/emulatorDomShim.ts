// What jsdom lacks for the emulator to open: media queries, and a canvas that gives no context
// (the emulator then measures and draws without one). For tests only.
export function shimEmulatorDom(): void {
  window.matchMedia = ((media: string) => ({
    matches: false,
    media,
    addListener() {},
    removeListener() {},
    addEventListener() {},
    removeEventListener() {},
  })) as unknown as typeof window.matchMedia;
  HTMLCanvasElement.prototype.getContext = (() => null) as never;
}
