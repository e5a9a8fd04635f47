import type { AgentState } from "./agentState";

const ICONS: Record<AgentState, string> = {
  working: "◐",
  "needs you": "!",
  done: "✓",
  idle: "·",
};

/** The agent's state as a small icon and word; the colour comes from the state's class. */
export default function AgentBadge({ state }: { state: AgentState }) {
  return (
    <span className={`agent-badge agent-${state.replace(" ", "-")}`} title={`Agent: ${state}`}>
      <span className="agent-badge-icon" aria-hidden="true">
        {ICONS[state]}
      </span>
      {state}
    </span>
  );
}
