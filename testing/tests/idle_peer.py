# A peer that does nothing but stay: prints "ready", then waits for good, as
# a scripted camera waits for its next client.
import time

print("ready", flush=True)
while True:
    time.sleep(3600)
