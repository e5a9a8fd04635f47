import type { Attention } from "./attention";

const LABELS: Record<Attention, string> = {
  bell: "Rang the bell",
  output: "New output",
};

/** The small dot that says a terminal needs a look: accent for output, warm and pulsing for the bell. */
export default function AttentionDot({ attention }: { attention: Attention }) {
  return <span className={`attention-dot ${attention}`} title={LABELS[attention]} />;
}
