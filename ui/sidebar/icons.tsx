import type { IconKind } from "./iconKind";

// Overlays are drawn dark over the coloured page so they read at 16 px.
const OVERLAY = "#0b0d12";

export function FolderIcon({ open, className }: { open: boolean; className?: string }) {
  return (
    <svg className={className} viewBox="0 0 24 24" width="24" height="24" fill="currentColor" aria-hidden="true">
      {open ? (
        <>
          <path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2h7.5A1.5 1.5 0 0 1 20 8.5V10H7.2a1.5 1.5 0 0 0-1.4 1L3 18.5z" />
          <path d="M6.3 11h15a.8.8 0 0 1 .75 1.07l-2.25 6.18A1.2 1.2 0 0 1 18.7 19H3.3z" />
        </>
      ) : (
        <path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2h8.5A1.5 1.5 0 0 1 21 8.5v9a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z" />
      )}
    </svg>
  );
}

function Overlay({ kind }: { kind: IconKind }) {
  switch (kind) {
    case "image":
      return (
        <g fill={OVERLAY} opacity="0.65">
          <circle cx="9.5" cy="12" r="1.5" />
          <path d="M7 19l3.5-4 2.5 2.5 2-2 3 3.5z" />
        </g>
      );
    case "video":
      return <path d="M10 11.5v6l5-3z" fill={OVERLAY} opacity="0.65" />;
    case "pdf":
      return (
        <g fill={OVERLAY} opacity="0.65">
          <rect x="8" y="13" width="8" height="1.6" rx="0.8" />
          <rect x="8" y="16.5" width="6" height="1.6" rx="0.8" />
        </g>
      );
    case "code":
      return (
        <path
          d="M10 12.5 7.5 15l2.5 2.5M14 12.5l2.5 2.5-2.5 2.5"
          fill="none"
          stroke={OVERLAY}
          strokeWidth="1.6"
          strokeLinecap="round"
          strokeLinejoin="round"
          opacity="0.65"
        />
      );
    default:
      return null;
  }
}

/** A page with a folded corner, marked by kind. */
export function FileIcon({ kind, className }: { kind: IconKind; className?: string }) {
  return (
    <svg className={className} viewBox="0 0 24 24" width="24" height="24" fill="currentColor" aria-hidden="true">
      <path d="M6 2h8l6 6v13a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V3a1 1 0 0 1 1-1z" />
      <path d="M14 2v5a1 1 0 0 0 1 1h5z" fill={OVERLAY} opacity="0.35" />
      <Overlay kind={kind} />
    </svg>
  );
}

/** Three bars: the sidebar's show/hide control. */
export function MenuIcon() {
  return (
    <svg viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
      <path d="M4 6h16M4 12h16M4 18h16" />
    </svg>
  );
}
