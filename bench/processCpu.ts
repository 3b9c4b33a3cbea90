// CPU time of a process's threads, read from /proc while something runs. A
// thread that ends (a worker stopped at the end of an export) keeps the last
// figure read of it, so the process is sampled as it goes rather than once.
import { readdirSync, readFileSync } from 'node:fs'

const TICKS_PER_SECOND = 100

interface Stat {
  name: string
  /** User and system time, in clock ticks. */
  ticks: number
  minorFaults: number
}

function readStat(path: string): Stat | null {
  try {
    const text = readFileSync(path, 'utf8')
    const close = text.lastIndexOf(')')
    const fields = text.slice(close + 2).split(' ')
    // After the name: state is field 0, minflt 7, utime 11, stime 12.
    return { name: text.slice(text.indexOf('(') + 1, close), ticks: Number(fields[11]) + Number(fields[12]), minorFaults: Number(fields[7]) }
  } catch {
    return null
  }
}

/** The CPU a process and its threads spend from `start()` to `stop()`, grouped by thread name. */
export class ThreadCpu {
  private readonly first = new Map<number, Stat>()
  private readonly last = new Map<number, Stat>()
  private startFaults = 0
  private endFaults = 0
  private timer: ReturnType<typeof setInterval> | null = null

  constructor(private readonly pid: number) {}

  start(): void {
    this.startFaults = readStat(`/proc/${this.pid}/stat`)?.minorFaults ?? 0
    this.sample(true)
    this.timer = setInterval(() => this.sample(false), 100)
  }

  stop(): void {
    if (this.timer) clearInterval(this.timer)
    this.sample(false)
    this.endFaults = readStat(`/proc/${this.pid}/stat`)?.minorFaults ?? this.startFaults
  }

  private sample(initial: boolean): void {
    let tids: string[]
    try {
      tids = readdirSync(`/proc/${this.pid}/task`)
    } catch {
      return
    }
    for (const tid of tids) {
      const stat = readStat(`/proc/${this.pid}/task/${tid}/stat`)
      if (!stat) continue
      // A thread born after the start counts from nothing.
      if (initial) this.first.set(Number(tid), stat)
      this.last.set(Number(tid), stat)
    }
  }

  /** Seconds of CPU in all, and by thread name (numbered threads of one kind together: "llvmpipe-0" is "llvmpipe"), the largest first. */
  seconds(): { total: number; byName: [string, number][] } {
    const byName = new Map<string, number>()
    for (const [tid, stat] of this.last) {
      const spent = (stat.ticks - (this.first.get(tid)?.ticks ?? 0)) / TICKS_PER_SECOND
      const name = stat.name.replace(/-\d+$/, '')
      byName.set(name, (byName.get(name) ?? 0) + spent)
    }
    const sorted = [...byName].filter(([, s]) => s > 0).sort((a, b) => b[1] - a[1])
    return { total: sorted.reduce((sum, [, s]) => sum + s, 0), byName: sorted }
  }

  /** Minor page faults of the whole process in the interval. */
  minorFaults(): number {
    return this.endFaults - this.startFaults
  }
}
