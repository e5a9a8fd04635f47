import AgentBadge from "../agents/AgentBadge";
import AttentionDot from "../terminal/AttentionDot";
import type { SessionItem } from "./sessionItems";

interface SessionsListProps {
  sessions: readonly SessionItem[];
  onFocus: (id: string) => void;
  onRename: (id: string, name: string) => void;
  /** The section's height in pixels; its list scrolls within it. */
  height?: number;
}

export default function SessionsList({ sessions, onFocus, onRename, height }: SessionsListProps) {
  const askRename = (item: SessionItem) => {
    const answer = window.prompt("Rename session", item.name)?.trim();
    if (answer) onRename(item.id, answer);
  };
  return (
    <section className="sidebar-sessions" style={height === undefined ? undefined : { height }}>
      <div className="sessions-title">Sessions</div>
      <div className="session-list">
        {sessions.length === 0 ? (
          <div className="session-empty">No sessions</div>
        ) : (
          sessions.map((item, index) => (
            <div
              key={item.id}
              className={["session-row", item.active && "active", item.ended && "ended"].filter(Boolean).join(" ")}
              title={item.ended ? "Shell ended: click to focus, double-click to rename" : "Click to focus, double-click to rename"}
              onClick={() => onFocus(item.id)}
              onDoubleClick={() => askRename(item)}
            >
              <span className="session-index">{index + 1}.</span>
              {item.agentState ? (
                <AgentBadge state={item.agentState} />
              ) : (
                item.attention && <AttentionDot attention={item.attention} />
              )}
              <span className="session-name" title={item.name}>
                {item.name}
              </span>
            </div>
          ))
        )}
      </div>
    </section>
  );
}
