// The program's lifetime as the windows see it: whether it has ended and with what status.
// The program object owns it; the main window ends the program through it.
#pragma once

namespace tavolin {

class ProgramLifetime {
  public:
    // Ends the program at once: the message loop is left before any further handler runs,
    // and a modal loop that is running ends too. Only the first call counts.
    void End(int exitStatus);
    // True once End ran (the window procedures then stop handling messages).
    bool Ended() const { return ended_; }
    // The status End was given (0 while the program runs).
    int ExitStatus() const { return exitStatus_; }

  private:
    bool ended_ = false;
    int exitStatus_ = 0;
};

}  // namespace tavolin
