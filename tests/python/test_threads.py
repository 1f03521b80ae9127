"""The module's default thread count is what the process may use: under a
mask of one CPU a clip is encoded beside the caller by at most two threads
of the module's own, not by a pool sized to the machine."""

import subprocess
import sys
import textwrap

# In a process of its own, whose mask the test may narrow. The frames come
# one at a time from a generator, which counts the process's threads while
# earlier frames are being encoded.
UNDER_MASK = textwrap.dedent("""
    import os, sys
    import numpy as np
    import zembra
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    def threads():
        return len(os.listdir("/proc/self/task"))
    before = threads()
    most = before
    rng = np.random.default_rng(2)
    def frames():
        global most
        for _ in range(12):
            most = max(most, threads())
            yield rng.integers(0, 256, (96, 128, 3), np.uint8)
    zembra.write(sys.argv[1], frames())
    with zembra.Writer(sys.argv[1], 128, 96) as writer:
        for frame in frames():
            writer.add(frame)
    print(most - before)
""")


def test_one_cpu_gives_at_most_two_threads_of_its_own(tmp_path):
    result = subprocess.run([sys.executable, "-c", UNDER_MASK, str(tmp_path / "out.gif")],
                            capture_output=True, text=True, check=True)
    assert int(result.stdout) <= 2
