# GStreamer's RTSP server on 127.0.0.1 with one 320x240, 25/1 test stream at
# /test, JPEG or H.264 as the argument says.  Prints its port and ends when
# its first client goes away.  SIGUSR1 silences it: it sends no RTP packet
# more and prints how many it had sent.
import signal
import sys
import threading

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

Gst.init(None)
encoders = {
    "jpeg": "videoconvert ! video/x-raw,format=I420 ! jpegenc ! rtpjpegpay name=pay0 pt=26",
    "h264": "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=5 option-string=slices=3 ! rtph264pay name=pay0 pt=96",
}
loop = GLib.MainLoop()
server = GstRtspServer.RTSPServer()
server.set_address("127.0.0.1")
server.set_service("0")
factory = GstRtspServer.RTSPMediaFactory()
factory.set_launch("( videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=25/1 ! "
                   + encoders[sys.argv[1]] + " )")
server.get_mount_points().add_factory("/test", factory)

# The RTP packets the payloader sends, until the server is silenced.  The
# probe runs on the streaming thread, the silence on the main loop.
lock = threading.Lock()
sent = 0
silent = False


def on_packets(_pad, info):
    global sent
    with lock:
        if silent:
            return Gst.PadProbeReturn.DROP
        packets = info.get_buffer_list()
        sent += packets.length() if packets else 1
    return Gst.PadProbeReturn.OK


def on_media(_factory, media):
    payloader = media.get_element().get_by_name("pay0")
    payloader.get_static_pad("src").add_probe(Gst.PadProbeType.BUFFER | Gst.PadProbeType.BUFFER_LIST, on_packets)


def on_silence():
    global silent
    with lock:
        silent = True
        print(sent, flush=True)
    return GLib.SOURCE_CONTINUE


factory.connect("media-configure", on_media)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, on_silence)


def on_client(_server, client):
    client.connect("closed", lambda *_: loop.quit())


server.connect("client-connected", on_client)
server.attach(None)
print(server.get_bound_port(), flush=True)
loop.run()
