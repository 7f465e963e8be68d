// The built-in configuration's files are resources of this library; the build adds them.
namespace vantrel::runtime {
} // namespace vantrel::runtime
