#ifndef TESTING_TEST_USERS_H_
#define TESTING_TEST_USERS_H_

// Unix users and groups made for one test and removed when it ends, for tests of what one user
// may do to another's files. Only root can make them: tests skip themselves otherwise.
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testing_support {

inline bool RunningAsRoot() { return geteuid() == 0; }

// A group, created when missing (and then deleted at the end).
class TestGroup {
 public:
  explicit TestGroup(std::string name) : name_(std::move(name)) {
    if (getgrnam(name_.c_str()) == nullptr) {
      created_ = std::system(("groupadd " + name_ + " >/dev/null 2>&1").c_str()) == 0;
    }
    const group* g = getgrnam(name_.c_str());
    gid_ = g ? g->gr_gid : static_cast<gid_t>(-1);
  }
  ~TestGroup() {
    if (created_) (void)!std::system(("groupdel " + name_ + " >/dev/null 2>&1").c_str());
  }
  TestGroup(const TestGroup&) = delete;
  TestGroup& operator=(const TestGroup&) = delete;
  bool ok() const { return gid_ != static_cast<gid_t>(-1); }
  gid_t gid() const { return gid_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  bool created_ = false;
  gid_t gid_;
};

// A user without a home folder whose primary group is `group`, created when missing (and
// then deleted at the end).
class TestUser {
 public:
  TestUser(std::string name, const TestGroup& group) : name_(std::move(name)) {
    if (getpwnam(name_.c_str()) == nullptr) {
      created_ = std::system(("useradd -M -N -g " + group.name() + " -s /usr/sbin/nologin " +
                              name_ + " >/dev/null 2>&1")
                                 .c_str()) == 0;
    }
    const passwd* p = getpwnam(name_.c_str());
    uid_ = p ? p->pw_uid : static_cast<uid_t>(-1);
    gid_ = p ? p->pw_gid : static_cast<gid_t>(-1);
  }
  ~TestUser() {
    if (created_) (void)!std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
  }
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;
  bool ok() const { return uid_ != static_cast<uid_t>(-1); }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  const std::string& name() const { return name_; }
  // In a child process: becomes this user (its group only), for good.
  bool BecomeInChild() const {
    return setgroups(0, nullptr) == 0 && setresgid(gid_, gid_, gid_) == 0 &&
           setresuid(uid_, uid_, uid_) == 0;
  }

 private:
  std::string name_;
  bool created_ = false;
  uid_t uid_;
  gid_t gid_;
};

}  // namespace testing_support

#endif  // TESTING_TEST_USERS_H_
