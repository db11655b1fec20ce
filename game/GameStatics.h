// The game's static objects: the main window and the input mapper (built before main runs).
#pragma once
#include "MainWindow.h"
#include "sr_Input.h"

extern MainWindow g_MainWindow;
extern sr_Input g_Input;
