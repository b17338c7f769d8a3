#include "platform/win/win_internal.h"
namespace plat::detail {
void DestroyMenusOf(Window) {}
void ResetMenus() {}
}
