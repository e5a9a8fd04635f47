import { useEffect, useState } from "react";
import type { Invoke } from "../workspace/types";
import { savedProjectItems, type SavedProjectItem, type SavedProjectRecord } from "./savedProjects";
import { startFolder } from "./startFolder";

interface ProjectPickerProps {
  invoke: Invoke;
  onOpenProject: (path: string) => void;
}

/** The start-up overlay: open a saved project, a typed folder, or the home folder. */
export default function ProjectPicker({ invoke, onOpenProject }: ProjectPickerProps) {
  const [saved, setSaved] = useState<SavedProjectItem[]>([]);
  const [input, setInput] = useState("");
  const [error, setError] = useState<string | null>(null);

  const open = (path: string) => {
    setError(null);
    onOpenProject(path);
  };

  // A typed folder is checked by listing it; the listing itself is not needed.
  const openTyped = (text: string) => {
    if (text === "") return;
    invoke("list_dir", { path: text }).then(
      () => open(text),
      () => setError("Folder not found"),
    );
  };

  useEffect(() => {
    invoke("list_saved_projects")
      .then((records) => setSaved(savedProjectItems(records as SavedProjectRecord[])))
      .catch(() => {});
    // A folder named on the command line is opened as if typed here and opened.
    let mounted = true;
    void startFolder(invoke).then((folder) => {
      if (!mounted || folder === null) return;
      setInput(folder);
      openTyped(folder);
    });
    return () => {
      mounted = false;
    };
  }, [invoke]);

  const openHome = () => {
    invoke("default_root").then(
      (path) => open(path as string),
      () => {},
    );
  };

  return (
    <div className="project-picker">
      <div className="project-card">
        <div className="project-title">Open a project</div>
        <div className="project-subtitle">Choose a saved project, type a folder path, or use your home folder.</div>
        {saved.length > 0 && (
          <div className="project-list">
            {saved.map((project) => (
              <button key={project.path} type="button" className="project-item" onClick={() => open(project.path)}>
                <span className="project-name">{project.name}</span>
                <span className="project-path">{project.path}</span>
              </button>
            ))}
          </div>
        )}
        <div className="project-input-row">
          <input
            className="project-input"
            placeholder="/path/to/project"
            value={input}
            onChange={(event) => setInput(event.target.value)}
            onKeyDown={(event) => {
              // Enter while an input method composes belongs to the composition.
              if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
              event.preventDefault();
              openTyped(input);
            }}
          />
          <button type="button" className="btn primary" onClick={() => openTyped(input)}>
            Open
          </button>
        </div>
        {error && <div className="project-error">{error}</div>}
        <div className="project-actions">
          <button type="button" className="btn" onClick={openHome}>
            Use Home Folder
          </button>
        </div>
      </div>
    </div>
  );
}
