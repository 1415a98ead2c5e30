#pragma once
// The one way worker threads reach the GUI: Synchronize (Thread.h) becomes
// a blocking queued call into the Qt event loop of the thread that installs
// it. Install and remove on the GUI thread, with no worker running.
void InstallGuiDispatcher();
void RemoveGuiDispatcher();
