// Runs an action in a task of its own, after the tasks already waiting, without the wait of a
// few milliseconds that a zero-delay timer set from within a timer gets once a few deep.
const waiting: (() => void)[] = [];
let channel: MessageChannel | null = null;

export function nextTask(action: () => void): void {
  if (!channel) {
    channel = new MessageChannel();
    channel.port1.onmessage = () => waiting.shift()?.();
  }
  waiting.push(action);
  channel.port2.postMessage(null);
}
