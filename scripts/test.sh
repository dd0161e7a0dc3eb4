#!/usr/bin/env bash
# Builds every library and test with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole suite through CTest, then
# runs the threaded tests under ThreadSanitizer, then the picture-exactness
# and data-set tests in an optimised build.  Any failing test or sanitizer
# report fails the run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"

build="${KIT_TEST_BUILD_DIR:-$root/build/asan}"
# KIT_JOBS caps the compilers and tests run at once on a shared machine; by
# default the build takes Ninja's choice and CTest one test per processor.
jobs=(${KIT_JOBS:+-j "$KIT_JOBS"})
test_jobs="${KIT_JOBS:-$(nproc)}"
# Each test program runs as a few shards rather than one process per test:
# sanitizer start-up would otherwise cost more than the tests.  Pick single
# tests with the program's own --gtest_filter.
#
# CTest puts no time limit on an entry: an entry is a batch of tests that
# grows with every table row and runs slower on a busy machine, and a limit
# on the batch would fail a slow shard that hangs nowhere.  Hangs are caught
# per test inside every test program instead (KIT_TEST_TIME_LIMIT seconds a
# test, 600 by default; testing/include/KitWatchdog.h), from its start-up to
# its exit, and the GUI runner bounds its X server's start the same way.
# Every entry runs under the test runner (testing/runner/), whose status is
# the program's own; it ends every process a test started once its program
# has ended, however it ended (a program that passed but left one running
# fails), and ends a program one of whose phases outlasts the limit and a
# minute.
# Every build here turns compiler warnings into errors, so the kit stays
# free of them in every configuration.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
      -DKIT_SANITIZE=ON -DKIT_BUILD_TESTS=ON -DKIT_TEST_SHARDS=8 >/dev/null
cmake --build "$build" "${jobs[@]}"

(
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  cd "$build"
  ctest --output-on-failure --no-tests=error -j "$test_jobs" "$@"
)

# Every library, program and test file once more file by file
# (KIT_UNITY=OFF, which also precompiles no header): a file that leans on a
# header that only its batch neighbours or a forced precompiled header
# include compiles in a batch and fails alone.  Compiled only (every object
# file, nothing linked), without optimisation or debug information: the
# build type CompileOnly has just those flags (an empty build type would
# become RelWithDebInfo, -O2 -g).
nonunity="${KIT_NONUNITY_BUILD_DIR:-$root/build/nonunity}"
cmake -S "$root" -B "$nonunity" -G Ninja -DCMAKE_BUILD_TYPE=CompileOnly \
      -DCMAKE_C_FLAGS_COMPILEONLY="-O0 -g0" -DCMAKE_CXX_FLAGS_COMPILEONLY="-O0 -g0" \
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DKIT_UNITY=OFF -DKIT_BUILD_TESTS=ON >/dev/null
mapfile -t objects < <(cd "$nonunity" && ninja -t targets all | sed -n 's/^\([^:]*\.o\): CX*_COMPILER_.*/\1/p')
cmake --build "$nonunity" "${jobs[@]}" --target "${objects[@]}"

# The threaded suites once more under ThreadSanitizer, which cannot share a
# build with AddressSanitizer: a second build of the core, the device
# library, the media library, the engine and the test files that start threads (each
# test program's THREADED list; the media handle API's program whole), running
# only the suites that start threads.
tsan="${KIT_TSAN_BUILD_DIR:-$root/build/tsan}"
# One suite per line: the suites that start threads.
threaded_suites=(
  Thread
  SyncEvent
  Semaphore
  Mutex
  Monitor
  WaitObject
  ThreadLocalTest
  ErrorThreadsTest
  PluginClassesTest
  DevicesThreadsTest
  ProsillicaModuleTest
  ProsillicaCaptureTest
  ProsillicaStopRaceTest
  Releases/ProsillicaReleaseRaceTest
  CoreUninitThreadsTest
  DevicesUninitThreadsTest
  BiometricDeviceTest
  LegacyScannersTest
  Contenders/CapturingRaceTest
  Events/ScannerCallbackTest
  Calls/OwnThreadTest
  Collections/CollectedThreadTest
  Goings/LegacyCaptureGoingTest
  Begins/DoubleBeginTest
  DirectShowReaderTest
  Files/GraphSeekRaceTest
  DirectShowRtspSource
  Codecs/DirectShowRtspTest
  Servers/RtspSilentServer
  Cameras/RtspCameraClockTest
  Readers/RtspLateTakerTest
  Cameras/RtspCameraReportsTest
  Cameras/RtspStoppedStartTest
  Cameras/RtspStartFailureTest
  Cameras/RtspCameraDropTest
  DirectShowSampler
  DirectShowSoundTest
  Files/DirectShowSoundFileTest
  MediaSessionStreamsTest
  Starved/MediaSessionStarvedStreamTest
  StreamFailureThroughGraph
  StreamFailureThroughSession
  ReaderEndThroughGraph
  ReaderEndThroughSession
  MediaCameraTest
  MobotixTest
  RecognitionWorkersTest
  MediaSessionControlTest
  Controls/MediaSessionControlRaceTest
  Listeners/ProsillicaListenerTest
  Callbacks/ProsillicaCallbackKindsTest
  Exits/ProsillicaExitTest
  ProsillicaFailedPlugTest
  ProsillicaAddressReuseTest
  Table/ReaderThreadsApiTest
  Ends/ReaderEndDelayApiTest
  Threads/ProsillicaAnnouncementTest
  ProsillicaQuietReportsTest
  Traffic/ProsillicaHandleTest
  Holders/GoneDevicesBoundTest
  Listeners/NestedGoingsBoundTest
  Callers/ReportsFirstTest
  Plugs/ProsillicaPlugLossTest
  Holds/HeldReportsTest
  Threads/HeldReportsThreadEndTest
  MonitorHeldHereTest
  Reports/ProsillicaReportRescanTest
  ProsillicaUnusableCameraTest
  Calls/WaitingStartTest
  Calls/AbandonedStartTest
  CameraWaitTest
  CiscoTest
  Frees/MediaCameraFreeTest
  Rescans/ProsillicaRescanGhostTest
  Tails/MediaReaderTailStopApiTest
  Readers/PositionApiTest
  Plugs/ProsillicaPlugListenerTest
  Callbacks/ProsillicaLastManagerTest
  Endings/CameraEndingsTest
  Silences/StopInterruptTest
  Calls/CameraManFormatWhileTakingTest
)
threaded="^($(IFS='|'; echo "${threaded_suites[*]}"))\\.|Concurrent|Lock|Interrupted"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
      -DKIT_TSAN=ON -DKIT_BUILD_TESTS=ON >/dev/null
cmake --build "$tsan" "${jobs[@]}" --target core_tests core_classes_tests core_lifecycle_tests core_shared_tests devices_tests devices_lifecycle_tests \
  media_sources_tests media_api_tests engine_tests
(
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/testing/tsan.supp"
  cd "$tsan"
  ctest --output-on-failure --no-tests=error -j "$test_jobs" -R "$threaded"
)

# The picture-exactness tests once more, the data-set checks that take
# minutes under the sanitizers (each test program's HEAVY list) and the
# device races that need many rounds to meet, in an optimised build without
# sanitizers: the sanitizers' allocator never hands freed memory back at
# once, so it hides faults that depend on where the next allocation lands.
# One CTest entry per test, picked by name.
optimised="${KIT_OPTIMISED_BUILD_DIR:-$root/build/optimised}"
# One suite per line.
exact_suites=(
  Cameras/RtspCameraDropTest
  Videos/PictureColourApiTest
  Clips/SeekTableTest
  Readers/PositionApiTest
  Paths/PictureLifetimeApiTest
  MxpegDecodeTest
  Widths/GraphPictureWidthTest
  Widths/SessionPictureWidthTest
  Clips/ReaderClipTest
  Clips/VideoReaderFramesTest
  Clips/VideoReaderFrameRuleTest
  FaceDetectionPhotos
  IrisBoundaries
  MediaSessionStreamsTest
  Starved/MediaSessionStarvedStreamTest
  Releases/ProsillicaReleaseRaceTest
  PictureMemoryThroughGraph
  PictureMemoryThroughSession
  Listeners/ProsillicaListenerTest
  Callbacks/ProsillicaCallbackKindsTest
  ProsillicaAddressReuseTest
  Table/ReaderThreadsApiTest
  Ends/ReaderEndDelayApiTest
  Threads/ProsillicaAnnouncementTest
  ProsillicaQuietReportsTest
  LegacyScannersTest
  Contenders/CapturingRaceTest
  Exits/ProsillicaExitTest
  Exits/ModuleExitTest
  VendorExits/ModuleExitTest
  ProsillicaFailedPlugTest
  Reports/ProsillicaReportRescanTest
  ProsillicaUnusableCameraTest
  PluginHostTest
  PluginEarlyLoadTest
  Traffic/ProsillicaHandleTest
  MobotixTest
  Rescans/ProsillicaRescanGhostTest
  Endings/CameraEndingsTest
)
exact="^($(IFS='|'; echo "${exact_suites[*]}"))\\."
cmake -S "$root" -B "$optimised" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
      -DKIT_BUILD_TESTS=ON -DKIT_TEST_SHARDS=0 >/dev/null
cmake --build "$optimised" "${jobs[@]}" --target media_api_tests media_sources_tests mxpeg_tests \
  biometrics_face_voice_tests biometrics_fingerprint_tests devices_tests devices_lifecycle_tests prosillica_plugin_tests
(
  cd "$optimised"
  ctest --output-on-failure --no-tests=error -j "$test_jobs" -R "$exact"
)
