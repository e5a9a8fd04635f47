import { MenuIcon } from "./icons";

/** Brings the collapsed sidebar back. */
export default function SidebarHandle({ onOpen }: { onOpen: () => void }) {
  return (
    <button type="button" className="sidebar-handle" title="Show sidebar" onClick={onOpen}>
      <MenuIcon />
    </button>
  );
}
