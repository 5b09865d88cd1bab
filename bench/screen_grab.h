// Samples of an area of the X screen for the display benchmarks: through a
// shared memory segment (MIT-SHM) where the server offers it, so that a
// sample costs the server one copy into memory we both see instead of an
// image sent down the socket; else by XGetImage.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
};

class ScreenGrab {
 public:
  ScreenGrab(Display* display, ScreenArea area) : display_(display), area_(area) {
    segment_.shmid = -1;
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(display, &major, &minor, &pixmaps)) return;
    const int screen = DefaultScreen(display);
    image_ = XShmCreateImage(display, DefaultVisual(display, screen),
                             static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr, &segment_,
                             static_cast<unsigned>(area.width), static_cast<unsigned>(area.height));
    if (!image_) return;
    segment_.shmid =
        shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
    segment_.shmaddr = image_->data =
        segment_.shmid >= 0 ? static_cast<char*>(shmat(segment_.shmid, nullptr, 0)) : reinterpret_cast<char*>(-1);
    segment_.readOnly = False;
    if (segment_.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(display, &segment_)) {
      Release();
      return;
    }
    XSync(display, False);
    // Gone with the last detach, even if this process dies first.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    segment_.shmid = -1;
    shared_ = true;
  }
  ~ScreenGrab() { Release(); }
  ScreenGrab(const ScreenGrab&) = delete;
  ScreenGrab& operator=(const ScreenGrab&) = delete;

  bool Shared() const { return shared_; }
  const ScreenArea& Area() const { return area_; }

  // The area as it is now; null when the server gave nothing. Valid until the
  // next call.
  const XImage* Take() {
    if (shared_)
      return XShmGetImage(display_, DefaultRootWindow(display_), image_, area_.x, area_.y, AllPlanes) ? image_
                                                                                                      : nullptr;
    if (image_) XDestroyImage(image_);
    image_ = XGetImage(display_, DefaultRootWindow(display_), area_.x, area_.y, static_cast<unsigned>(area_.width),
                       static_cast<unsigned>(area_.height), AllPlanes, ZPixmap);
    return image_;
  }

 private:
  void Release() {
    if (shared_) {
      XShmDetach(display_, &segment_);
      XSync(display_, False);
    }
    if (segment_.shmaddr && segment_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment_.shmaddr);
    if (segment_.shmid >= 0) shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (image_) {
      if (shared_ || segment_.shmaddr) image_->data = nullptr;
      XDestroyImage(image_);
    }
    image_ = nullptr;
    segment_ = XShmSegmentInfo{};
    segment_.shmid = -1;
    shared_ = false;
  }

  Display* display_;
  ScreenArea area_;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  bool shared_ = false;
};
