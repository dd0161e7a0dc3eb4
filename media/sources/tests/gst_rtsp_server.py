# GStreamer's RTSP server on 127.0.0.1 with one 320x240, 25/1 test stream at
# /test, JPEG or H.264 as the argument says.  Prints its port and ends when
# its first client goes away.
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

Gst.init(None)
encoders = {
    "jpeg": "videoconvert ! video/x-raw,format=I420 ! jpegenc ! rtpjpegpay name=pay0 pt=26",
    "h264": "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=5 ! rtph264pay name=pay0 pt=96",
}
loop = GLib.MainLoop()
server = GstRtspServer.RTSPServer()
server.set_address("127.0.0.1")
server.set_service("0")
factory = GstRtspServer.RTSPMediaFactory()
factory.set_launch("( videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=25/1 ! "
                   + encoders[sys.argv[1]] + " )")
server.get_mount_points().add_factory("/test", factory)


def on_client(_server, client):
    client.connect("closed", lambda *_: loop.quit())


server.connect("client-connected", on_client)
server.attach(None)
print(server.get_bound_port(), flush=True)
loop.run()
