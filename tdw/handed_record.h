#pragma once

// What tdw has handed one ssh. ssh runs tdw once for each question, and
// what tdw says before a question follows from what it gave that ssh
// before: the stored password right before (a password question now means
// the server refused it), an answer the user typed (ssh has said what
// became of it), or never the stored password and no password typed yet
// (the first password question finds a token that is no longer good, and
// says so, whatever else the user typed before).
//
// The record is a small file in the folder of the broker's socket, the
// user's private run folder, named "tdw-ssh-PID-START" after the ssh's
// process id and start time, so that an ssh that takes over the id of an
// ended one finds no record of it. It holds a few words and no secret: the
// last answer ("stored" or "typed"), then "stored-before" once the stored
// password went out and "password-typed" once the user typed a password.
// Only a regular file is read, never through a link. Whenever tdw writes a
// record, it removes those of ssh processes that are gone.

#include <string>
#include <string_view>

#include "calling_ssh.h"

namespace tdw::helper {

enum class Given { Nothing, StoredPassword, TypedAnswer };

// What one ssh got from tdw so far.
struct Handed {
  Given last = Given::Nothing;
  bool stored_password = false; // the stored password, at any time
  bool typed_password = false;  // a password the user typed
};

class HandedRecord {
 public:
  // The record of `ssh` beside the broker's socket `socket`. Where tdw
  // keeps none (a caller that is no ssh, or whose start is unknown; a
  // folder that is not private to the user), handed() is empty and note()
  // does nothing.
  static HandedRecord of(std::string_view socket, const CallingSsh& ssh);

  const Handed& handed() const { return handed_; }

  // Notes what tdw has just handed the ssh, for a question for the
  // password or another. A record that cannot be written is left out: the
  // next call then knows less, and says less.
  void note(Given given, bool for_password) const;

 private:
  HandedRecord(std::string folder, std::string name, Handed handed)
      : folder_(std::move(folder)), name_(std::move(name)), handed_(handed) {}

  std::string folder_; // empty: no record is kept
  std::string name_;
  Handed handed_;
};

} // namespace tdw::helper
