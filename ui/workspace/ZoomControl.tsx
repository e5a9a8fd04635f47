import type { View } from "./types";
import { stepZoom, zoomReadout } from "./view";

interface ZoomControlProps {
  view: View;
  onChange: (view: View) => void;
}

export default function ZoomControl({ view, onChange }: ZoomControlProps) {
  return (
    <div className="zoom-float">
      <button type="button" className="zoom-btn" title="Zoom out" onClick={() => onChange(stepZoom(view, -1))}>
        –
      </button>
      <span className="zoom-readout">{zoomReadout(view.scale)}</span>
      <button type="button" className="zoom-btn" title="Zoom in" onClick={() => onChange(stepZoom(view, 1))}>
        +
      </button>
    </div>
  );
}
