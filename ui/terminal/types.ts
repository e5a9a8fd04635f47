// Shapes the terminal window shares with the workspace that renders it.

/**
 * The fields of a canvas window record that a terminal window reads. The workspace's own
 * record type has more fields and stays assignable to this one.
 */
export interface WindowRecord {
  id: string;
  type: string;
  name: string;
  x: number;
  y: number;
  width: number;
  height: number;
  z: number;
  sessionId?: string;
}

declare global {
  interface Window {
    /** Page-wide log function installed by the workspace; forwards a line to the core. */
    __addLog?: (message: string) => void;
  }
}
