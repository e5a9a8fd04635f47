import { invoke } from "../bridge";

declare global {
  interface Window {
    __addLog?: (message: string) => void;
  }
}

/** Page-wide log function: every line goes to the core's standard output; failures are ignored. */
export function installAddLog(): void {
  window.__addLog = (message: string) => {
    invoke("log_frontend", { message }).catch(() => {});
  };
}
