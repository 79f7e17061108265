// How many window-system (USER) and graphics (GDI) objects this process holds and may still
// make. Every icon handle is one USER object and holds GDI objects of its own (its bitmaps),
// and the system refuses new ones once the process's quota, or the table they live in, is
// full: a load decides from these figures whether its icons fit before it makes them.
#pragma once

#include <cstdint>

namespace tavolin {

struct HandleCounts {
    std::int64_t user = 0;
    std::int64_t gdi = 0;
};

// How the objects are counted. Windows answers GetGuiResources, and 0 there means the call
// failed. Wine does not answer it, and there they are counted from its own tables: GDI objects
// in the process's GDI handle table (which the PEB shows), USER objects as the process's
// windows plus every 16-bit user handle that is one of its menus, icons or cursors. Those
// tables are Wine's internals, read nowhere else.
enum class HandleCounting { Windows, Wine };

// The counting of the system this process runs on, told once by ntdll's wine_get_version.
HandleCounting SystemHandleCounting();

// The objects this process holds now. Raises ErrApiCallFailed with the system's text when
// Windows does not answer.
HandleCounts HandlesInUse(HandleCounting counting = SystemHandleCounting());

// The GDI objects alone, counted the cheap way (no USER count).
std::int64_t GdiObjectsInUse(HandleCounting counting = SystemHandleCounting());

// What the process may hold at most: the quotas USERProcessHandleQuota and
// GDIProcessHandleQuota where the system keeps them in the registry, else its default of
// 10,000 each. Wine has no quota and keeps none; there the limits are its tables: 32,744
// user handles (0x20 to 0xFFEF in steps of 2) and 65,536 GDI handles a process (measured:
// icons fail at about 32,700 in one process, while another process's 32,300 do not count).
HandleCounts HandleQuotas(HandleCounting counting = SystemHandleCounting());

// The quota less what is in use and a reserve for the windows, dialogs and message boxes
// the program still has to show; never below 0.
HandleCounts RoomForHandles();

// The reserve that RoomForHandles keeps back, of each kind.
inline constexpr std::int64_t kHandleReserve = 512;

// True for the error codes by which the system says it has no room left for an object.
bool IsOutOfResources(std::uint32_t error);

// Whether the system can still make an icon at all: a one-pixel icon is made and destroyed.
// A refused icon and a refused probe mean the system is out of room whatever the budget
// counted; Wine then leaves no error code.
bool SystemCanMakeAnIcon();

// Watches the handles of one load that wants `icons` icon handles. The USER side is decided
// at once (one object per icon); the GDI side as soon as the first few hundred icons show
// what each holds, and again as the load goes on, since its images may differ. Raises
// ErrApiCallFailed with the system's text for ERROR_NO_MORE_USER_HANDLES or ERROR_NOT_ENOUGH_QUOTA
// when the icons cannot all be made; the caller's handles are then released as the error passes. A
// load small enough to fit in the reserve is not counted at all.
class IconHandleBudget {
  public:
    explicit IconHandleBudget(std::int64_t icons, HandleCounting counting = SystemHandleCounting());
    // After each icon handle the load made.
    void Made();

  private:
    void CheckGdi();

    std::int64_t wanted_;
    HandleCounting counting_;
    bool counted_ = false;
    std::int64_t made_ = 0;
    std::int64_t gdiQuota_ = 0;
    std::int64_t sampleMade_ = 0;  // icons made and GDI objects in use when last measured
    std::int64_t sampleGdi_ = 0;
};

}  // namespace tavolin
