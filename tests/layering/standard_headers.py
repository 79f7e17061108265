"""The headers of the C++ standard library (through C++23) and of the C library it includes,
in both spellings: what a portable file of src/ may include besides src/'s own headers."""

CXX_HEADERS = """
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex
concepts condition_variable coroutine deque exception execution expected filesystem
flat_map flat_set format forward_list fstream functional future generator
initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
mdspan memory memory_resource mutex new numbers numeric optional ostream print queue random
ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
spanstream sstream stack stacktrace stdexcept stdfloat stop_token streambuf string
string_view strstream syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
""".split()

C_HEADERS = """
assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp signal
stdalign stdarg stdbool stddef stdint stdio stdlib string tgmath time uchar wchar wctype
""".split()

STANDARD_HEADERS = frozenset(CXX_HEADERS + [f"c{h}" for h in C_HEADERS] + [f"{h}.h" for h in C_HEADERS])
