#pragma once
// A script of user steps that the program plays on itself, for tests that start the real
// program without a display: SKOPRA_SCRIPT names a file with one step per line. Each step runs
// on the user-interface thread once the previous one is done and pending events are processed;
// mouse and key steps send real events to the widgets a user would use.
//
// Steps (arguments separated by blanks; a path runs to the end of the line):
//   page N              select page tab N (0 run, 1 edit, 2 console, 3 terminal, 4 interfaces)
//   sheet N             select worksheet tab N (from 0)
//   connect | disconnect
//   wait MS
//   new | save
//   open PATH | saveas PATH
//   create CLASS        the ribbon entry for the class ("TSKNumericDisp")
//   click X Y           left click at X, Y of the current worksheet, on what lies there
//   deleteall           on every worksheet: Ctrl+click every instrument, then the Delete key
//   drag X Y DX DY      a left-button drag on the edit overlay from X, Y of the current
//                       worksheet by DX, DY (moves, resizes by a handle, or draws a band)
//   undo | redo         the edit page's buttons "Rückgängig" and "Wiederholen"
//   copy | paste        Ctrl+C (the marked instrument) or Ctrl+V on the current worksheet
//   channellist         the ribbon button "Kanalliste"
//   channel in|out N    a click on the channel list's entry for channel N
//   report PATH         writes the state a test checks (worksheets, instruments, marked
//                       instruments, the channel list while it is shown, connection, the value
//                       of every channel an instrument listens to)
//   answer WHAT         the answer to "Änderungen speichern?" from now on: save, discard or
//                       cancel (discard until set); each question asked prints "question"
//   echo TEXT           prints TEXT on standard output
//   quit                closes the main window as its close button does
// An unknown step or a failed one is printed on standard error and the script goes on.

namespace skopra {

// Starts the script named by SKOPRA_SCRIPT, if set, after the start-up steps.
void StartTestScript();

} // namespace skopra
