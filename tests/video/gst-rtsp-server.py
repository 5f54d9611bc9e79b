#!/usr/bin/python3
# GStreamer's RTSP server (gst-rtsp-server, Debian's packages) for the tests:
# serves one launch line at /object.sdp and at /, on the address and port
# given, prints "ready" once it listens and "PLAY <path>" for each PLAY it
# takes. Exits with 77 when GStreamer's Python bindings are missing.
#   gst-rtsp-server.py ADDRESS PORT LAUNCH
import sys

try:
    import gi

    gi.require_version("Gst", "1.0")
    gi.require_version("GstRtspServer", "1.0")
    from gi.repository import GLib, Gst, GstRtspServer
except (ImportError, ValueError) as missing:
    print("missing: %s" % missing, flush=True)
    sys.exit(77)


def main(address, port, launch):
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address(address)
    server.set_service(port)
    mounts = server.get_mount_points()
    for path in ("/object.sdp", "/"):
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(launch)
        factory.set_shared(True)
        mounts.add_factory(path, factory)

    def on_play(client, context):
        print("PLAY %s" % context.uri.abspath, flush=True)

    def on_client(server, client):
        client.connect("play-request", on_play)

    server.connect("client-connected", on_client)
    if server.attach(None) == 0:
        print("cannot listen on %s:%s" % (address, port), flush=True)
        return 1
    print("ready", flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print("usage: gst-rtsp-server.py ADDRESS PORT LAUNCH", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
