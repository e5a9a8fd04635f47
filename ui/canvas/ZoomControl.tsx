import type { View } from "../workspace/types";
import { resetZoom, stepZoom, zoomReadout } from "./view";

interface ZoomControlProps {
  view: View;
  onChange: (view: View) => void;
  onFit: () => void;
}

export default function ZoomControl({ view, onChange, onFit }: ZoomControlProps) {
  return (
    <div className="zoom-float">
      <button type="button" className="zoom-btn" title="Zoom out" onClick={() => onChange(stepZoom(view, -1))}>
        –
      </button>
      <button type="button" className="zoom-readout" title="Back to 100 % (Ctrl+Shift+1)" onClick={() => onChange(resetZoom(view))}>
        {zoomReadout(view.scale)}
      </button>
      <button type="button" className="zoom-btn" title="Zoom in" onClick={() => onChange(stepZoom(view, 1))}>
        +
      </button>
      <button type="button" className="zoom-btn" title="Fit all windows" onClick={onFit}>
        <svg width="14" height="14" viewBox="0 0 14 14" fill="none" stroke="currentColor" strokeWidth="1.5" aria-hidden>
          <path d="M1 5V1h4M9 1h4v4M13 9v4H9M5 13H1V9" />
        </svg>
      </button>
    </div>
  );
}
