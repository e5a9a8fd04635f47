export interface HighlightRequest {
  id: number;
  text: string;
  language: string | null;
}

export type HighlightReply = { id: number; markup: string } | { id: number; error: string };
