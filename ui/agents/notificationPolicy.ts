// When a window's new state is worth a desktop notification, and what it says.
import type { AgentState } from "./agentState";

/** Characters of notification text kept. */
export const NOTIFICATION_TEXT_LIMIT = 200;

export interface NotificationMoment {
  to: AgentState;
  /** The user's notifications switch. */
  enabled: boolean;
  /** The Orvane window has the focus and is shown. */
  appFocused: boolean;
  /** Some of the terminal lies in the canvas's visible area. */
  windowVisible: boolean;
}

/** Needs you and done are told, except for the window the user is looking at, or when switched off. */
export function shouldNotify({ to, enabled, appFocused, windowVisible }: NotificationMoment): boolean {
  if (!enabled || (to !== "needs you" && to !== "done")) return false;
  return !appFocused || !windowVisible;
}

/** One line of plain text: control characters removed, cut to the limit. */
export function plainLine(text: string): string {
  // eslint-disable-next-line no-control-regex
  const clean = text.replace(/[\t\r\n]+/g, " ").replace(/[\x00-\x1f\x7f-\x9f]/g, "").trim();
  return Array.from(clean).slice(0, NOTIFICATION_TEXT_LIMIT).join("");
}

/** The last line with something on it, or "". */
export function lastNonEmptyLine(text: string): string {
  const lines = text.split("\n");
  for (let i = lines.length - 1; i >= 0; i--) if (plainLine(lines[i]) !== "") return plainLine(lines[i]);
  return "";
}

const AGENT_NAMES: Record<string, string> = { claude: "Claude", codex: "Codex", gemini: "Gemini" };

export interface NotificationContent {
  title: string;
  body: string;
}

/** Title: the agent and the window's name. Body: the program's own text, else its last output line. */
export function notificationContent(input: {
  agentKind: string | undefined;
  windowName: string;
  to: AgentState;
  message: string | null;
  recentOutput: string;
}): NotificationContent {
  const agent = AGENT_NAMES[input.agentKind ?? ""] ?? "Agent";
  const body = plainLine(input.message ?? "") || lastNonEmptyLine(input.recentOutput);
  return {
    title: plainLine(`${agent} · ${input.windowName}`),
    body: body || (input.to === "needs you" ? "Needs you" : "Finished"),
  };
}
