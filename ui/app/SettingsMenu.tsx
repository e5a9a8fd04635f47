import { useState, useSyncExternalStore, type FormEvent } from "react";
import { parseScrollback, SCROLLBACK_RANGE_MESSAGE, type ScrollbackSetting } from "../terminal/scrollbackSetting";

/** The settings button and its panel: for now the terminals' scrollback. */
export default function SettingsMenu({ scrollback }: { scrollback: ScrollbackSetting }) {
  const lines = useSyncExternalStore(scrollback.subscribe, scrollback.get);
  const [open, setOpen] = useState(false);
  const [draft, setDraft] = useState("");
  const [error, setError] = useState("");

  const toggle = () => {
    setDraft(String(lines));
    setError("");
    setOpen((was) => !was);
  };
  const apply = (event: FormEvent) => {
    event.preventDefault();
    const parsed = parseScrollback(draft);
    if (parsed === null || !scrollback.set(parsed)) return setError(SCROLLBACK_RANGE_MESSAGE);
    setError("");
    setOpen(false);
  };

  return (
    <div className="settings-menu">
      <button type="button" className="btn" title="Settings" aria-expanded={open} onClick={toggle}>
        Settings
      </button>
      {open && (
        <form className="settings-panel" onSubmit={apply}>
          <label>
            Scrollback lines
            <input type="text" inputMode="numeric" value={draft} autoFocus onChange={(event) => setDraft(event.target.value)} />
          </label>
          {error && <div className="settings-error">{error}</div>}
          <div className="settings-actions">
            <button type="button" className="btn" onClick={() => setOpen(false)}>
              Cancel
            </button>
            <button type="submit" className="btn primary">
              Apply
            </button>
          </div>
        </form>
      )}
    </div>
  );
}
