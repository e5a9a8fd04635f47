// Calls into a page worker: each request gets an id and its own promise. The worker is
// started on first use and shared by every caller.

export type WorkerReply<Result> = { id: number; result: Result } | { id: number; error: string };

export function workerCalls<Request extends object, Result>(start: () => Worker) {
  let worker: Worker | null = null;
  let nextId = 1;
  const pending = new Map<number, { resolve: (result: Result) => void; reject: (error: Error) => void }>();

  const launch = (): Worker => {
    const started = start();
    started.onmessage = (event: MessageEvent<WorkerReply<Result>>) => {
      const reply = event.data;
      const waiter = pending.get(reply.id);
      if (!waiter) return;
      pending.delete(reply.id);
      if ("result" in reply) waiter.resolve(reply.result);
      else waiter.reject(new Error(reply.error));
    };
    started.onerror = (event) => {
      // A worker that cannot run fails every waiting call; the next call starts a new one.
      for (const waiter of pending.values()) waiter.reject(new Error(event.message || "worker failed"));
      pending.clear();
      started.terminate();
      if (worker === started) worker = null;
    };
    return started;
  };

  return (request: Request): Promise<Result> => {
    worker ??= launch();
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      worker!.postMessage({ ...request, id });
    });
  };
}

/** The worker's side: answers each request with `work`'s result or its failure. */
export function answerRequests<Request extends object, Result>(work: (request: Request) => Result): void {
  self.onmessage = (event: MessageEvent<Request & { id: number }>) => {
    const { id } = event.data;
    let reply: WorkerReply<Result>;
    try {
      reply = { id, result: work(event.data) };
    } catch (error) {
      reply = { id, error: String(error) };
    }
    self.postMessage(reply);
  };
}
