# A peer that does nothing but stay: prints "ready", then waits for good, as
# a scripted camera waits for its next client.  Given a file, it removes it
# when it is asked to end (SIGTERM), as an X server removes its lock.
import os
import signal
import sys
import time


def end(signum, frame):
    if len(sys.argv) > 1:
        try:
            os.remove(sys.argv[1])
        except FileNotFoundError:
            pass
    sys.exit(0)


signal.signal(signal.SIGTERM, end)
print("ready", flush=True)
while True:
    time.sleep(3600)
