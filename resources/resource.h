// Ids of the program's own resources, shared by Tavolin.rc and the code that loads them.
#pragma once

// The program's icon (make_icon.py): the classic 16-colour 32 and 16 pixel images, and the
// drawing at 20, 24, 40, 48, 64, 128 and 256 pixels for the higher DPIs and large views.
#define IDI_TAVOLIN 1
