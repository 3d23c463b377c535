% MATLAB's argument hints, toolbox/functionSignatures.json: one entry for
% every public function of the toolbox (not the MEX file that the functions
% of a search in parts call), whose required inputs are those of
% the first call form of its help, in their order.

%!test
%! toolbox = fileparts(which("build_mex"));
%! signatures = jsondecode(fileread(fullfile(toolbox, "functionSignatures.json")));
%! % "_schemaVersion", which MATLAB reads as x_schemaVersion.
%! fields = fieldnames(signatures);
%! schema = fields(! cellfun(@isempty, regexp(fields, 'schemaVersion$')));
%! assert(numel(schema), 1);
%! assert(signatures.(schema{1}), "1.0.0");
%! files = dir(fullfile(toolbox, "*.m"));
%! public = setdiff(regexprep({files.name}, '\.m$', ''), {"build_mex", "Contents", "qualitative_search_parts"});
%! described = setdiff(fields, schema);
%! assert(isequal(sort(described(:)'), sort(public)), "functionSignatures.json and the functions of toolbox/ differ");
%! for name = public
%!   entry = signatures.(name{1});
%!   inputs = entry.inputs;
%!   if (! iscell(inputs))
%!     inputs = num2cell(inputs);
%!   endif
%!   kinds = cellfun(@(i) i.kind, inputs, "UniformOutput", false);
%!   names = cellfun(@(i) i.name, inputs, "UniformOutput", false);
%!   required = names(strcmp(kinds, "required"));
%!   assert(all(ismember(kinds, {"required", "ordered", "namevalue"})), "%s: unknown kind of input", name{1});
%!   % The first call form of the help: [...] = name(A, B, ...)
%!   form = regexp(get_help_text(name{1}), [name{1} '\(([^)]*)\)'], "tokens", "once");
%!   assert(! isempty(form), "%s: no call form in the help", name{1});
%!   assert(isequal(required(:)', strtrim(strsplit(form{1}, ","))), "%s: required inputs", name{1});
%!   assert(numel(entry.outputs) >= 1, "%s: no outputs", name{1});
%! endfor

%!test
%! % Every text input takes MATLAB's strings as well as character vectors, as
%! % the functions read them; a choice of words ("choices={...}" alone) takes both.
%! toolbox = fileparts(which("build_mex"));
%! signatures = jsondecode(fileread(fullfile(toolbox, "functionSignatures.json")));
%! for name = fieldnames(signatures)'
%!   if (! isstruct(signatures.(name{1})))
%!     continue;
%!   endif
%!   inputs = signatures.(name{1}).inputs;
%!   if (! iscell(inputs))
%!     inputs = num2cell(inputs);
%!   endif
%!   for i = 1:numel(inputs)
%!     types = jsonencode(inputs{i}.type);
%!     assert(isempty(strfind(types, '"char"')) || ! isempty(strfind(types, '"string"')), ...
%!            "%s: %s takes character vectors but not strings", name{1}, inputs{i}.name);
%!   endfor
%! endfor
