// Clipboard export of the X11 display driver: the layer's text becomes the X
// CLIPBOARD selection, and the text selected last the PRIMARY selection, each
// served as TARGETS, UTF8_STRING (the text as the screen shows it: each
// well-formed UTF-8 sequence as it is, each other byte its code page 437
// character, CR LF line ends as LF), STRING (Latin-1, "?" for what Latin-1
// lacks) and TEXT; texts larger than one request go in INCR pieces.

#include "display/x11/x11_internal.h"  // first: see there
#include <X11/Xatom.h>

#include <algorithm>
#include <cstring>

#include "codepage437.h"

namespace {

// A requestor that stops reading (or went away) does not keep its transfer.
constexpr int64_t kTransferTimeoutMillis = 10000;

int64_t NowMillis() { return X11NowMicros() / 1000; }

// X clients end lines with LF alone: the layer's CR LF pairs become LF as the
// text is served (its clipboard text itself keeps them).
std::string WithLineFeeds(std::string text) {
  size_t kept = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[kept++] = text[i];
  }
  text.resize(kept);
  return text;
}

const std::string& Utf8Form(X11Selection& s) {
  if (!s.utf8) s.utf8 = std::make_shared<const std::string>(WithLineFeeds(Cp437ToUtf8(*s.bytes)));
  return *s.utf8;
}

const std::string& Latin1Form(X11Selection& s) {
  if (!s.latin1) s.latin1 = std::make_shared<const std::string>(X11Latin1FromUtf8(Utf8Form(s)));
  return *s.latin1;
}

// The selection of ours an X selection atom names, or none.
X11Selection* OwnSelection(X11State& s, Atom atom) {
  if (atom == s.atoms.clipboard) return &s.clipboard;
  if (atom == XA_PRIMARY) return &s.primary;
  return nullptr;
}

void Forget(X11Selection& selection) {
  selection.owned = false;
  selection.bytes.reset();
  selection.utf8.reset();
  selection.latin1.reset();
}

void TakeSelection(X11State& s, X11Selection& selection, Atom atom, const char* bytes, size_t length) {
  // The layer's text is a C string at heart: it ends at its first zero byte.
  const void* zero = bytes ? memchr(bytes, 0, length) : nullptr;
  if (zero) length = static_cast<size_t>(static_cast<const char*>(zero) - bytes);
  selection.bytes = std::make_shared<const std::string>(bytes ? bytes : "", bytes ? length : 0);
  selection.utf8.reset();
  selection.latin1.reset();
  // The time of the user's last action names this ownership; a server that
  // knows a newer owner refuses it, and then the server's own time is used.
  Time time = s.lastEventTime;
  XSetSelectionOwner(s.display, atom, s.window, time);
  if (XGetSelectionOwner(s.display, atom) != s.window) {
    time = CurrentTime;
    XSetSelectionOwner(s.display, atom, s.window, time);
  }
  selection.owned = XGetSelectionOwner(s.display, atom) == s.window;
  selection.time = time;
}

bool Latin1IsExact(const std::string& utf8) {
  size_t i = 0;
  while (i < utf8.size()) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      ++i;
      continue;
    }
    uint32_t code = 0;
    int n = Utf8SequenceAt(utf8.data() + i, utf8.size() - i, &code);
    if (n == 0 || code > 0xFF) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}

void DropExpiredTransfers(X11State& s) {
  int64_t now = NowMillis();
  auto expired = [&](const X11IncrTransfer& t) {
    if (now - t.lastActivityMillis < kTransferTimeoutMillis) return false;
    XSelectInput(s.display, t.requestor, NoEventMask);
    return true;
  };
  s.transfers.erase(std::remove_if(s.transfers.begin(), s.transfers.end(), expired), s.transfers.end());
}

// Writes the data to the requestor's property, or starts an INCR transfer
// when it is larger than one piece.
void SendData(X11State& s, Window requestor, Atom property, Atom type, const std::shared_ptr<const std::string>& data) {
  if (data->size() <= s.maxPropertyBytes) {
    XChangeProperty(s.display, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
    return;
  }
  // The requestor deletes the INCR property to ask for each piece; the
  // deletions reach us as property events of its window.
  XSelectInput(s.display, requestor, PropertyChangeMask);
  long size = static_cast<long>(data->size());
  XChangeProperty(s.display, requestor, property, s.atoms.incr, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&size), 1);
  X11IncrTransfer transfer;
  transfer.requestor = requestor;
  transfer.property = property;
  transfer.type = type;
  transfer.data = data;
  transfer.lastActivityMillis = NowMillis();
  s.transfers.push_back(transfer);
}

}  // namespace

std::string X11Latin1FromUtf8(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
      ++i;
      continue;
    }
    uint32_t code = 0;
    int n = Utf8SequenceAt(utf8.data() + i, utf8.size() - i, &code);
    if (n == 0) {
      out.push_back('?');
      ++i;
      continue;
    }
    out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
    i += static_cast<size_t>(n);
  }
  return out;
}

void X11ClipboardSet(const char* bytes, size_t length) {
  X11State& s = X11();
  TakeSelection(s, s.clipboard, s.atoms.clipboard, bytes, length);
}

void X11PrimarySet(const char* bytes, size_t length) {
  X11State& s = X11();
  TakeSelection(s, s.primary, XA_PRIMARY, bytes, length);
}

void X11HandleSelectionRequest(const XSelectionRequestEvent& request) {
  X11State& s = X11();
  DropExpiredTransfers(s);
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = request.display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;
  // Clients of the old conventions name no property: use the target.
  Atom property = request.property != None ? request.property : request.target;
  const X11Atoms& a = s.atoms;
  X11Selection* selection = OwnSelection(s, request.selection);
  if (selection && selection->owned && selection->bytes) {
    if (request.target == a.targets) {
      Atom targets[] = {a.targets, a.timestamp, a.utf8String, a.string, a.text};
      XChangeProperty(s.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(targets), 5);
      reply.property = property;
    } else if (request.target == a.timestamp) {
      long time = static_cast<long>(selection->time);
      XChangeProperty(s.display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&time), 1);
      reply.property = property;
    } else if (request.target == a.utf8String) {
      Utf8Form(*selection);
      SendData(s, request.requestor, property, a.utf8String, selection->utf8);
      reply.property = property;
    } else if (request.target == a.string) {
      Latin1Form(*selection);
      SendData(s, request.requestor, property, a.string, selection->latin1);
      reply.property = property;
    } else if (request.target == a.text) {
      // TEXT lets the owner choose: Latin-1 when nothing is lost, else UTF-8.
      if (Latin1IsExact(Utf8Form(*selection))) {
        Latin1Form(*selection);
        SendData(s, request.requestor, property, a.string, selection->latin1);
      } else {
        SendData(s, request.requestor, property, a.utf8String, selection->utf8);
      }
      reply.property = property;
    }
  }
  XSendEvent(s.display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(s.display);
}

void X11HandleSelectionClear(const XSelectionClearEvent& event) {
  X11State& s = X11();
  X11Selection* selection = OwnSelection(s, event.selection);
  if (!selection || event.window != s.window) return;
  // Transfers under way keep their own copy of the text.
  Forget(*selection);
}

void X11HandlePropertyNotify(const XPropertyEvent& event) {
  X11State& s = X11();
  if (event.state != PropertyDelete || s.transfers.empty()) return;
  for (size_t i = 0; i < s.transfers.size(); ++i) {
    X11IncrTransfer& t = s.transfers[i];
    if (t.requestor != event.window || t.property != event.atom) continue;
    t.lastActivityMillis = NowMillis();
    if (t.finished) {
      // The requestor took the closing empty piece.
      XSelectInput(s.display, t.requestor, NoEventMask);
      s.transfers.erase(s.transfers.begin() + static_cast<long>(i));
      return;
    }
    size_t piece = std::min(s.maxPropertyBytes, t.data->size() - t.offset);
    XChangeProperty(s.display, t.requestor, t.property, t.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data->data() + t.offset), static_cast<int>(piece));
    t.offset += piece;
    // An empty piece ends the transfer.
    if (piece == 0) t.finished = true;
    XFlush(s.display);
    return;
  }
}

void X11ClipboardShutdown() {
  X11State& s = X11();
  for (const auto& t : s.transfers) XSelectInput(s.display, t.requestor, NoEventMask);
  s.transfers.clear();
  if (s.clipboard.owned) XSetSelectionOwner(s.display, s.atoms.clipboard, None, s.clipboard.time);
  if (s.primary.owned) XSetSelectionOwner(s.display, XA_PRIMARY, None, s.primary.time);
  Forget(s.clipboard);
  Forget(s.primary);
}
