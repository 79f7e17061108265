// Ids of the program's own resources, shared by Tavolin.rc and the code that loads them.
#pragma once

// The program's icon: a 32 by 32 and a 16 by 16 image, 16 colours each (make_icon.py).
#define IDI_TAVOLIN 1
