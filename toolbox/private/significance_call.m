function varargout = significance_call(varargin)
% SIGNIFICANCE_CALL  Calls qualitative_significance_search with the given
% inputs, and raises its errors under their own identifiers without the MEX
% file's name before their message, as if the calling function raised them.
try
  [varargout{1:nargout}] = qualitative_significance_search(varargin{:});
catch err
  message = err.message;
  prefix = 'qualitative_significance_search: ';
  if strncmp(message, prefix, numel(prefix))
    message = message(numel(prefix) + 1:end);
  end
  if isempty(err.identifier)
    error('%s', message);
  end
  error(err.identifier, '%s', message);
end
end
