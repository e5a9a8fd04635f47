import { useEffect } from "react";
import { installAddLog } from "./addLog";

export default function App() {
  useEffect(() => {
    installAddLog();
    window.__addLog?.("App mounted");
  }, []);
  return <div className="app" />;
}
