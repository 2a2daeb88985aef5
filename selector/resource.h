#pragma once
// Resource ids of the program's pictures (resources.rc).

#define IDI_MAIN 1
#define IDB_LIT_LAMP 101
#define IDB_DARK_LAMP 102
#define IDR_BACKGROUND 201
