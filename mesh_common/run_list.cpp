// Reading the run list.
#include "run_list.hpp"

#include "text_input.hpp"

namespace mesh_common {

// Names are appended in file order, so names_[k] holds the name of line k + 1, which is what
// operator[] looks up.
RunList RunList::read(int count) {
  RunList list;
  TextInput in = TextInput::open("filelist.dat");
  for (int i = 0; i < count; ++i) {
    NameField name;
    in.read({Target::name(name)});
    list.names_.push_back(name.path());
  }
  in.close();
  return list;
}

}  // namespace mesh_common
