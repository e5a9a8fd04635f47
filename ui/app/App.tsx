import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { invoke } from "../bridge";
import ProjectPicker from "../sidebar/ProjectPicker";
import { sessionItems } from "../sidebar/sessionItems";
import Sidebar from "../sidebar/Sidebar";
import { subscribeFolderChanges } from "../sidebar/folderChanges";
import { ensureOutputListener } from "../terminal/outputPipeline";
import { listenForSessionExits } from "../terminal/sessionExits";
import { pickRenderer } from "../terminal/rendererProbe";
import SidebarHandle from "../sidebar/SidebarHandle";
import { installAddLog } from "./addLog";
import {
  fitAll,
  revealOpenedWindows,
  revealWindow,
  spawnTerminalInView,
  stepWindow,
  tidyWindows,
} from "../canvas/canvasActions";
import { browserWorkspaceDeps } from "./browserDeps";
import { createAppModel } from "./appModel";
import Canvas from "../canvas/Canvas";
import TopBar from "./TopBar";
import SettingsMenu from "./SettingsMenu";
import { scrollbackSetting } from "../terminal/scrollbackSetting";
import { measureVisibleArea } from "../canvas/measureArea";
import { useAttention } from "./useAttention";
import { useAgentStates } from "./useAgentStates";
import { needsYouCount, nextNeedingWindow } from "../agents/needsYou";
import { useShortcuts } from "./useShortcuts";
import { canvasCentre, resetZoom } from "../canvas/view";
import ZoomControl from "../canvas/ZoomControl";
import { useVoice } from "../voice/useVoice";
import VoiceControls from "../voice/VoiceControls";
import SearchPanel from "../sidebar/SearchPanel";
import { feedPageSearch } from "../search/pageSearch";
import { revealInWindow, type FoundMatch } from "../search/revealTargets";
import { searchTargets } from "../search/searchGroups";
import { browserMediaWarmup, warmMediaPlayer } from "../files/mediaWarmup";

export default function App() {
  const [{ workspace, tracker }] = useState(() => createAppModel(browserWorkspaceDeps()));
  const state = useSyncExternalStore(workspace.subscribe, workspace.getState);
  const { marks: attention, noteInput: noteAttentionInput } = useAttention(workspace, state);
  const [sidebarOpen, setSidebarOpen] = useState(true);
  const [pickerVisible, setPickerVisible] = useState(true);
  const canvasRef = useRef<HTMLDivElement>(null);
  const searchInputRef = useRef<HTMLInputElement>(null);
  /** The window that had the focus when the search field took it. */
  const focusBeforeSearch = useRef<string | null>(null);
  const sidebarOpenRef = useRef(sidebarOpen);
  sidebarOpenRef.current = sidebarOpen;

  useEffect(() => {
    installAddLog();
    window.__addLog?.("App mounted");
    // A restore starts its shells (and types into them) before their windows mount; listening
    // from the start keeps that first output, and the attention marks see every session.
    ensureOutputListener().catch((error) => console.error("terminal output listener failed", error));
    pickRenderer(invoke).catch((error) => console.error("renderer choice failed", error));
    warmMediaPlayer(browserMediaWarmup(invoke)).catch((error) => console.error("media player warm-up failed", error));
  }, []);
  // After the log is installed: binding the shortcut logs what it does.
  const voice = useVoice();

  useEffect(() => {
    const stop = listenForSessionExits(workspace.markSessionEnded);
    stop.catch((error) => console.error("terminal exit listener failed", error));
    return () => void stop.then((unsubscribe) => unsubscribe()).catch(() => {});
  }, [workspace]);
  useEffect(() => tracker.start(), [tracker]);
  useEffect(() => feedPageSearch(), []);
  useEffect(
    () => revealOpenedWindows(workspace, () => measureVisibleArea(canvasRef.current, sidebarOpenRef.current)),
    [workspace],
  );

  // Once any project is open the picker is gone for the rest of the run.
  if (pickerVisible && state.projectPath !== "") setPickerVisible(false);

  const openFile = (path: string, pathBase64?: string) => {
    const box = canvasRef.current?.getBoundingClientRect() ?? null;
    workspace.openFileWindow(path, canvasCentre(workspace.getState().view, box), pathBase64);
  };
  const showChanges = () => {
    const box = canvasRef.current?.getBoundingClientRect() ?? null;
    workspace.openChangesWindow(canvasCentre(workspace.getState().view, box));
  };
  const toggleSidebar = () => setSidebarOpen((open) => !open);

  /** Runs an action that needs the visible area; nothing before the canvas is laid out. */
  const inView = (action: (area: NonNullable<ReturnType<typeof measureVisibleArea>>) => void) => () => {
    const area = measureVisibleArea(canvasRef.current, sidebarOpen);
    if (area) action(area);
  };
  const fit = inView((area) => fitAll(workspace, area));
  const tidy = inView((area) => tidyWindows(workspace, area));
  const showSession = (id: string) => {
    const area = measureVisibleArea(canvasRef.current, sidebarOpen);
    if (area) revealWindow(workspace, id, area);
    else workspace.focusWindow(id);
  };
  const agents = useAgentStates(workspace, state, () => measureVisibleArea(canvasRef.current, sidebarOpen), showSession);
  const { noteClaudeRecord } = agents;
  useEffect(() => tracker.onClaudeRecord(noteClaudeRecord), [tracker, noteClaudeRecord]);
  // A typed command line: read through a ref, so the handler the windows get never changes.
  const commandTyped = useRef<(id: string, line: string) => void>(() => {});
  commandTyped.current = (id, line) => {
    tracker.handleTypedCommand(id, line);
    agents.noteInput(id);
    noteAttentionInput(id);
  };
  const onCommand = useCallback((id: string, line: string) => commandTyped.current(id, line), []);
  const showNextNeedsYou = () => {
    const { windows, activeId } = workspace.getState();
    const next = nextNeedingWindow(windows, agents.states, activeId);
    if (next) showSession(next);
  };
  const openSearchResult = (windowId: string, found: FoundMatch) => {
    showSession(windowId);
    revealInWindow(windowId, found);
  };
  const searchWindows = () => {
    setSidebarOpen(true);
    // Opened while the sidebar is hidden, the field is there only after the next render.
    requestAnimationFrame(() => searchInputRef.current?.select());
    searchInputRef.current?.focus();
  };
  const leaveSearch = () => {
    searchInputRef.current?.blur();
    const back = focusBeforeSearch.current;
    if (back !== null && workspace.getState().windows.some((w) => w.id === back)) workspace.focusWindow(back);
  };

  useShortcuts({
    fit,
    resetZoom: () => workspace.setView(resetZoom(workspace.getState().view)),
    nextWindow: inView((area) => stepWindow(workspace, 1, area)),
    previousWindow: inView((area) => stepWindow(workspace, -1, area)),
    newTerminal: inView((area) => void spawnTerminalInView(workspace, area)),
    nextNeedsYou: showNextNeedsYou,
    searchWindows,
    activeId: () => workspace.getState().activeId,
  });

  return (
    <div className={sidebarOpen ? "app" : "app sidebar-collapsed"}>
      <Sidebar
        invoke={invoke}
        projectPath={state.projectPath}
        onProjectPathChange={workspace.setProjectPath}
        onOpenFile={openFile}
        expandedFolders={state.expandedFolders}
        onFolderExpandedChange={workspace.setFolderExpanded}
        subscribeFolderChanges={subscribeFolderChanges}
        sessions={sessionItems(state.windows, state.activeId, attention, agents.states)}
        onFocusSession={showSession}
        onRenameSession={workspace.renameWindow}
        open={sidebarOpen}
        onToggle={toggleSidebar}
        search={
          <SearchPanel
            targets={searchTargets(state.windows, agents.states)}
            onOpen={openSearchResult}
            onEnter={() => (focusBeforeSearch.current = workspace.getState().activeId)}
            onLeave={leaveSearch}
            inputRef={searchInputRef}
          />
        }
        onShowChanges={showChanges}
      />
      {pickerVisible && <ProjectPicker invoke={invoke} onOpenProject={workspace.setProjectPath} />}
      <TopBar
        onNewTerminal={() => void workspace.spawnTerminalCascaded()}
        onTidy={tidy}
        onShowChanges={state.projectPath !== "" ? showChanges : undefined}
        needsYou={needsYouCount(agents.states)}
        onNextNeedsYou={showNextNeedsYou}
        notificationsOn={agents.notificationsOn}
        onNotificationsChange={agents.setNotificationsOn}
        settings={<SettingsMenu scrollback={scrollbackSetting} />}
        right={<VoiceControls state={voice.state} model={voice.model} />}
      />
      <ZoomControl view={state.view} onChange={workspace.setView} onFit={fit} />
      {!sidebarOpen && <SidebarHandle onOpen={toggleSidebar} />}
      <Canvas
        canvasRef={canvasRef}
        state={state}
        workspace={workspace}
        onCommand={onCommand}
        attention={attention}
        agentStates={agents.states}
        onOpenFile={openFile}
      />
    </div>
  );
}
