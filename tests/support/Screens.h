// Expected screens that several tests meet, written out once.
#pragma once

#include <string>

#include "Support.h"

// The prompts a test waits for before it answers.
inline const std::string actionPrompt = "Enter your choice then press enter : ";
inline const std::string pausePrompt = "Press enter to continue";

// The letter banner's 20 lines, each with its line end.
inline const std::string letterBannerLines =
    screen(R"(    OOOOOO                        bb                                    $
  OOOOOOOOOO                      bb                                    $
 OOO      OOO                     bb                                    $
OOO        OOO                    bb                     ii             $
OO          OO                    bb                     ii             $
OO          OO                    bb                                    $
OO          OO                    bb                                    $
OO          OO                    bb                                    $
OO          OO  mm  mmmm   mmmm   bb  bbbb     rr  rrrr  ii  xx      xx $
OO          OO  mm mmmmmm mmmmmm  bb bbbbbb    rr rrrrr  ii  xx      xx $
OO          OO  mmmm   mmmm   mm  bbbb    bb   rrrr      ii   xx    xx  $
OO          OO  mmm    mm     mm  bbb      bb  rrr       ii   xx    xx  $
OO          OO  mm     mm     mm  bb       bb  rr        ii    xx  xx   $
OO          OO  mm     mm     mm  bb       bb  rr        ii     xxxx    $
OO          OO  mm     mm     mm  bb       bb  rr        ii     xxxx    $
OO          OO  mm     mm     mm  bb       bb  rr        ii    xx  xx   $
OOO        OOO  mm     mm     mm  bbb      bb  rr        ii   xx    xx  $
 OOO      OOO   mm     mm     mm  bbbb    bb   rr        ii   xx    xx  $
  OOOOOOOOOO    mm     mm     mm  bb bbbbbb    rr        ii  xx      xx $
    OOOOOO      mm     mm     mm  bb  bbbb     rr        ii  xx      xx $
)");

inline const std::string credits = crlf(R"(Ombrix, a text adventure by the Ombrix developers.

Ombrix is free: you may copy it and share it with anyone.
It comes with no warranty of any kind.

If you find an error in the game, please send a report of it.
Contact: the Ombrix project's issue tracker.
)");

// The showmap spell's screen up to its pause. The top row has the exit where the maze has it,
// at (8,9), and the passage between its 4th and 5th rooms.
inline const std::string mapScreen = clearedScreen + screen(R"(                    |  $
    X-X-X X-X-X X-X E-X
    |   | | | | |     |
    X X X-X X X-X-X-X X
    | |     |       | |
    X X-X-X X X X-X X-X
    | |     | | | |    $
    X X-X-X X-X-X X-X X
        |           | |
    X-X X-X-X X X X X X
      | |     | | | | |
    X X X-X-X-X-X X-X X
    | | |     |   | | |
    X-X-X X-X-X-X-X-X-X
    | |   | | |     | |
    X X-X-X X X X-X X-X
    |   |   | | | |   |
    X-X-X-X-X X-X X-X X
    |     | |   |   | |
    S-X-X-X-X-X X-X-X-X

S=Start, E=End, X=Rooms, -|=Passages

Press enter to continue)");

// The start room at the start of a game: doors north and east, a monster over the key, no figure.
inline const std::string startRoomAtStart = cp437(screen(R"(Life : 10$
                |        |$
                |        |$
          ┌-----┘        └-----┐$
          |                    |$
          |                    |$
          |                    └--$
          |         **          $
          |        /DI\         $
          |         /\          $
          |        /^^\         $
          |                    ┌--$
          |                    |$
          |                    |$
          └--------------------┘$)"));

// A room with doors north and east and a monster, the player at its east door, life 10: the
// start room come back to from the east, and the exit room as it is always entered.
inline const std::string monsterRoomFromTheEast = cp437(screen(R"(Life : 10$
                |        |$
                |        |$
          ┌-----┘        └-----┐$
          |                    |$
          |                    |$
          |                    └--$
          |         **      @   $
          |        /DI\    /|\  $
          |         /\      &   $
          |        /^^\    / \  $
          |                    ┌--$
          |                    |$
          |                    |$
          └--------------------┘$)"));

// Room (1,0), east of the start room, come into from the west, with Ann's actions there.
inline const std::string eastOfStartTurn = cp437(screen(R"(Life : 10$
          ┌--------------------┐$
          |                    |$
          |                    |$
        --┘                    └--$
            @                   $
           /|\                  $
            &                   $
           / \                  $
        --┐                    ┌--$
          |                    |$
          |                    |$
          └--------------------┘$

Ann do you wish to :
Go (E)ast,(W)est,
Show (I)nventory
(M)enu

Enter your choice then press enter : )"));
