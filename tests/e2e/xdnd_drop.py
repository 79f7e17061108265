"""A drag source that drops files on an X window the way a file manager does (the XDND
protocol, version 5, with text/uri-list), for the end-to-end suite. Needs python3-xlib."""

import time
import urllib.parse

from Xlib import X, display, protocol


def drop_files(target_xid, x, y, paths, timeout=10):
    """Drags the files to the root point (x, y) over target_xid and drops them there.
    Returns (status_accepted, finished_accepted): what the target answered to the last
    position and to the drop."""
    d = display.Display()
    atom = lambda name: d.intern_atom(name)  # noqa: E731
    uri_list = atom("text/uri-list")
    selection = atom("XdndSelection")
    copy = atom("XdndActionCopy")
    source = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    source.set_selection_owner(selection, X.CurrentTime)
    target = d.create_resource_object("window", target_xid)
    data = "".join("file://" + urllib.parse.quote(p) + "\r\n" for p in paths).encode()

    def send(name, l1=0, l2=0, l3=0, l4=0):
        event = protocol.event.ClientMessage(window=target, client_type=atom(name),
                                             data=(32, [source.id, l1, l2, l3, l4]))
        target.send_event(event)
        d.flush()

    def wait_for(name):
        end = time.monotonic() + timeout
        wanted = atom(name)
        while time.monotonic() < end:
            while d.pending_events():
                event = d.next_event()
                if event.type == X.SelectionRequest:
                    answer_selection(event)
                elif event.type == X.ClientMessage and event.client_type == wanted:
                    return event
            time.sleep(0.01)
        raise TimeoutError(f"no {name} from the drop target")

    def answer_selection(request):
        if request.target == uri_list:
            request.requestor.change_property(request.property, uri_list, 8, data)
            prop = request.property
        else:
            prop = X.NONE
        notify = protocol.event.SelectionNotify(time=request.time, requestor=request.requestor,
                                                selection=request.selection,
                                                target=request.target, property=prop)
        request.requestor.send_event(notify)
        d.flush()

    try:
        send("XdndEnter", 5 << 24, uri_list)
        send("XdndPosition", 0, (x << 16) | y, X.CurrentTime, copy)
        status = wait_for("XdndStatus")
        send("XdndDrop", 0, X.CurrentTime)
        finished = wait_for("XdndFinished")
        return bool(status.data[1][1] & 1), bool(finished.data[1][1] & 1)
    finally:
        source.destroy()
        d.close()


if __name__ == "__main__":
    import sys
    print(drop_files(int(sys.argv[1], 0), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]))
